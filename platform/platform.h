#pragma once
// Everything the program reaches outside itself, handed to each window's constructor.
#include "platform/clock.h"
#include "platform/database_cache.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/ui_services.h"

namespace vorlin {

struct Platform {
    FileSystem& files;
    Clock& clock;
    Process& process;
    MessageBoxes& messages;
    Opener& opener;
    RandomSource& random;
    EventPump& events;
    // Where compiled signature databases are kept between runs; null: compiled at every start.
    DatabaseCache* databaseCache = nullptr;
};

}  // namespace vorlin
