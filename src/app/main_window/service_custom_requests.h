#pragma once

#include "app/main_window/main_window_model.h"
#include "services/custom_service.h"

namespace kibbo {

// The request list of the mine page, from the custom-order service.
class ServiceCustomRequests final : public CustomRequestSource {
  public:
    // `service` outlives this.
    explicit ServiceCustomRequests(CustomService& service) : _service(service) {}
    Future<std::vector<CustomRequestInfo>> list() override { return _service.list(); }

  private:
    CustomService& _service;
};

}  // namespace kibbo
