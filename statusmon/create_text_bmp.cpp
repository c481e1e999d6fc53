#include "statusmon/create_text_bmp.h"

// Placeholder until the text drawing lands: nothing is drawn.
int SM_CreateTextBMPUsingIni_New(const std::string&) { return 0; }
