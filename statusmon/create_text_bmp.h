// The "CreateTextBMP" command: the text-watermark bitmap a rendering driver
// asked for in its request file.
#pragma once
#include <string>

// 1 on success, -11 for a rejected parameter, 0 when the request cannot be
// read, otherwise the bitmap routine's negative code.
int SM_CreateTextBMPUsingIni_New(const std::string& requestFile);
