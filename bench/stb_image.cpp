// stb_image's code, for systems whose stb package has only the header.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
