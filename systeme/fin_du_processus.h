#pragma once

// Ends the process with `code` once the desk has saved and closed all it
// owns, without the libraries' own teardown at exit.
[[noreturn]] void termine_le_processus(int code);
