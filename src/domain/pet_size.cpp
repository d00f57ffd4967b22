/*
 * Answers each question about a pet size from one constant table indexed by the enum value; the
 * lookup by name walks kPetSizes and compares through that same table.
 */
#include "domain/pet_size.h"

namespace kibbo {
namespace {

struct SizeRow {
    std::string_view name;
    std::string_view label;
    int pixels;
};

constexpr std::array<SizeRow, 3> kRows{{
    {"small", "小", 200},
    {"medium", "中", 270},
    {"large", "大", 360},
}};

const SizeRow& rowOf(PetSize size) {
    // Unchecked index: the rows must follow PetSize's declaration order.
    return kRows[static_cast<std::size_t>(size)];
}

}  // namespace

std::string_view nameOf(PetSize size) {
    return rowOf(size).name;
}

std::string_view labelOf(PetSize size) {
    return rowOf(size).label;
}

int pixelsOf(PetSize size) {
    return rowOf(size).pixels;
}

std::optional<PetSize> petSizeByName(std::string_view name) {
    for (PetSize size : kPetSizes) {
        if (nameOf(size) == name) {
            return size;
        }
    }
    return std::nullopt;
}

}  // namespace kibbo
