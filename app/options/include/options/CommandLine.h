#pragma once

// What the command line asks of the program: words parted by spaces or tabs.
// A word that the program does not know is passed over, as Windows programs
// do with the switches of other tools.
struct Options {
  // The material and shader files are watched and reloaded as they change;
  // "--no-watch" turns that off.
  bool watchFiles = true;
};

Options ReadCommandLine(const char *commandLine);
