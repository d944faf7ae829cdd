// Loaded by the crash tests as they run; its crash lies in a function that no table exports.

namespace
{
int* volatile nowhere = nullptr;

__attribute__ ((noinline)) void crashInsideTheLoadedLibrary()
{
    *nowhere = 1;
    asm volatile("" ::: "memory");
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) void kestrovaCrashInLoadedLibrary()
{
    crashInsideTheLoadedLibrary();
    asm volatile("" ::: "memory");
}
