/* A shared library with one exported C entry point, for the loader tests. */
__attribute__((visibility("default"))) int KorelSampleAdd(int a, int b) { return a + b; }

/* Not exported: the loader must not find it. */
int KorelSampleHidden(void) { return 7; }
