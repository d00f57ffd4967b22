/*
 * Pins the name, label and pixel size of the small, medium and large pet sizes, and checks that
 * looking up a name leads back to the same size.
 */
#include "domain/pet_size.h"

#include <gtest/gtest.h>

#include <string>

namespace kibbo {
namespace {

TEST(PetSize, EachSizeHasItsNameLabelAndPixelsAndIsFoundByItsExactName) {
    struct Row {
        PetSize size;
        const char* name;
        const char* label;
        int pixels;
    };
    const Row rows[] = {{PetSize::small, "small", "小", 200},
                        {PetSize::medium, "medium", "中", 270},
                        {PetSize::large, "large", "大", 360}};
    for (const Row& row : rows) {
        EXPECT_EQ(nameOf(row.size), row.name);
        EXPECT_EQ(labelOf(row.size), row.label);
        EXPECT_EQ(pixelsOf(row.size), row.pixels);
        EXPECT_EQ(petSizeByName(row.name), row.size);
    }
    // The lookup does not trim, ignore case or accept a label; a name it does not know gives an
    // empty result, not a default size.
    for (const char* other : {"", "Small", "large ", "中", "huge"}) {
        EXPECT_EQ(petSizeByName(other), std::nullopt) << other;
    }
}

}  // namespace
}  // namespace kibbo
