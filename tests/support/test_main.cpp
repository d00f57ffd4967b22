#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    // Tests compare UTF-8 text byte for byte; keep the C locale whatever the shell has.
    std::setlocale(LC_ALL, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
