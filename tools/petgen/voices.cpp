#include "voices.h"

namespace petgen {

void attachVoices(std::vector<PetSpec>&) {}

bool writeVoices(const PetSpec&, const QString&) {
    return true;
}

}  // namespace petgen
