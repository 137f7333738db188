// Compiled against one library with one header named by the build: whether
// that library's include folders reach the header.
#include KESTAVON_PROBED_HEADER
