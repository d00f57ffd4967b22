#pragma once

#include "domain/pet_size.h"

#include <string>

namespace kibbo {

// The remembered pet size, in <data folder>/pet_size.json: {"size":"medium"}. Neither
// operation fails; what goes wrong is logged under "kibbo.settings". Loop thread only.
class PetSizeStore {
  public:
    explicit PetSizeStore(std::string dataFolder);

    // The remembered size; large when the file is absent (silently), or cannot be read,
    // is not an object or names no size ("pet_size.json unreadable (<error>); using
    // large", the error "bad size" for the last two). The file is left where it is.
    PetSize load() const;

    // Writes the size atomically; a failure is logged as "saving pet_size.json failed:
    // <error>".
    void save(PetSize size) const;

    const std::string& file() const { return _file; }

  private:
    std::string _file;
};

}  // namespace kibbo
