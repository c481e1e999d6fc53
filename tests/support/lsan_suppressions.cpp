// fontconfig leaves part of the configuration it loads once, when poppler
// first looks up a font, unreachable at exit; that is none of ours, and any
// other leak is still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
