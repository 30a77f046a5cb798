#pragma once
// What every run of the program sets up before it does anything else,
// whether it runs a command or, later, opens the window.
namespace qm {

// The application's name (which names its settings and data folders), the
// debug log that takes library messages off the terminal, and the
// place-name gazetteer that ships beside the program. Needs the application
// object.
void prepareProcess();

} // namespace qm
