/*
 * Forwards to the request's own statusText(), so the wording lives there.
 */
#include "ui/library/request_status.h"

namespace kibbo::ui {

std::string requestStatusText(const CustomRequestInfo& request) {
    return request.statusText();
}

}  // namespace kibbo::ui
