#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kibbo {

// The three sizes of the pet; the pet window is a square of the size's pixels.
enum class PetSize { small, medium, large };

// In declaration order.
inline constexpr std::array<PetSize, 3> kPetSizes{PetSize::small, PetSize::medium, PetSize::large};

// "small", "medium", "large": the name in pet_size.json and in menu identifiers.
std::string_view nameOf(PetSize size);
// "小", "中", "大".
std::string_view labelOf(PetSize size);
// 200, 270, 360.
int pixelsOf(PetSize size);
// The size named exactly `name`, or none.
std::optional<PetSize> petSizeByName(std::string_view name);

}  // namespace kibbo
