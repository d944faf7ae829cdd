// How the program's allocator, Debian's jemalloc, keeps memory; compiled into the program and the
// benchmarks that link it, and read by jemalloc as it starts. Another allocator preloaded in its place
// ignores it.
//
// A thread of jemalloc's own gives freed memory back to the system, never a thread of the program: no
// stall of the window or of the audio from giving memory back. Freed pages go back a second after they
// were last used, at once rather than first marked free for the kernel to take when it likes (which still
// counts them as the program's): the plug-ins of a large bank replaced by a smaller one leave the program's
// memory within seconds, while what a load frees and makes again at once is reused before it goes.
extern "C"
{
    const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0";
}
