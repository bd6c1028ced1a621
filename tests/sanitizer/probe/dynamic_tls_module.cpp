// A library with a thread-local block of its own, loaded at run time as the GL driver's libraries
// are: each thread's block is allocated on its first use.

extern "C" {

thread_local char dronesim_probe_block[24];

char* DronesimProbeBlock() { return dronesim_probe_block; }

}
