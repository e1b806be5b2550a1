#pragma once
namespace vorlin {

class Process;

// The Manual command: starts the help viewer on "Vorlin.hlp" in the program folder, without
// waiting and without testing that the file exists; a viewer that cannot start is passed over.
void runManualCommand(Process& process);

}  // namespace vorlin
