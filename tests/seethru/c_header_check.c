/* Compiled as C: the public header must be valid C (C99) as well as C++. */
#include "seethru/pet_matte.h"

#include <stddef.h>

int seethru_c_header_check(void);

int seethru_c_header_check(void) {
    const char* text = pet_matte_last_error();
    if (text == NULL) {
        return -1;
    }
    return pet_matte_abi_version() == PET_MATTE_ABI_VERSION ? PET_MATTE_OK : -1;
}
