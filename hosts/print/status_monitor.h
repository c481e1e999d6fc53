// The status monitor program a text watermark needs: the driver starts it
// to draw the text, from the system folder or the driver folder of the data
// root.
#pragma once
#include <string>

namespace rh5k::print {

// Makes sure the driver finds a status monitor program: when neither folder
// holds one, links the system folder's "Tanu4ksm.exe" to the program built
// with this command. Only for jobs with a text watermark: with the program
// in place the driver also wakes the printer before each job. False with
// `error` set when no program is to be had.
bool ProvideStatusMonitor(std::string& error);

}  // namespace rh5k::print
