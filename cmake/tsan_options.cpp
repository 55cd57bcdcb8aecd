// Linked into every program of a ThreadSanitizer build: the suppression
// file that keeps reports whose both sides are inside Qt, xcb, the graphics
// and sound stacks or the C library out of the results, so what a run
// reports is velnor's own.
extern "C" const char* __tsan_default_options() {
    return "suppressions=" VELNOR_TSAN_SUPPRESSIONS " second_deadlock_stack=1";
}
