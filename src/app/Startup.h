#pragma once

#include <functional>

// Start-up, in its fixed order: the Qt application comes up (main), then _Main sets up the
// codec services, registers the file types, makes the application object with the shared menu
// bar, registers its menu handler, opens the main window and runs the event loop.

// Creates the Qt application, runs _Main and gives the process's exit status.
int ProcessEntry(int argc, char** argv);

// Runs start-up and the event loop inside one guard. Returns 0 after a normal quit; an exception
// escaping any step or the loop is reported (standard error, and a message box when there is a
// display) and gives a non-zero status.
int _Main(const char* programPath = nullptr);

void _InitFileTypes();
void _NewAppInstance();
void _ApplicationAddMenuHandlers();
void _MakeDefaultView();

// Called with each step's name as it starts; tests record the order or make a step fail.
extern std::function<void(const char* step)> startupStepHook;
