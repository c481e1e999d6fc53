// Libraries that keep one-time state unreachable at exit, none of it ours:
// fontconfig the configuration it loads when a font is first looked up, and
// the desktop stack under the status window (GLib's type system, D-Bus's
// connection set-up, GTK/GDK's display), and libcups the strings of the
// PPD cache it builds when options are marked. Any other leak is still
// reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libdbus-1.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:_ppdCacheCreateWithPPD\n";
}
