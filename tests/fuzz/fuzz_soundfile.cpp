#include <pthread.h>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    korvella_fuzz::useOwnFolders();
    // Each input starts the device's converting thread; under the address sanitizer a thread's
    // start and end cost in proportion to its stack, and this one needs little.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvella_fuzz::exerciseSoundFile(data, size);
    return 0;
}
