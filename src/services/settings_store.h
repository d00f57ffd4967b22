#pragma once

#include "core/store_file.h"
#include "domain/library_state.h"

#include <string>

namespace kibbo {

// Keeps the persistent part of LibraryState (the companion and the adopted pets) in
// `<data folder>/settings.json`:
//   {"schema":1,"currentPetId":"a"|null,"adoptedPetIds":["a",...]}
// Holds only the folder; every load reads the disk afresh. Only the pet window writes
// the file. Synchronous; for the pet window's loop thread.
class SettingsStore {
  public:
    explicit SettingsStore(std::string dataFolder);

    // `<data folder>/settings.json`.
    const std::string& file() const { return _file.path(); }

    // The stored state, with no preparing pet; a current pet missing from the adopted
    // list is appended to it. Never fails: without a file it is the empty state; a file
    // whose content does not read or breaks a rule is moved aside to settings.json.bad
    // (replacing an older one), logged under "kibbo.settings", and the state is empty. A
    // file that cannot be read now (an I/O error, too many open files ...) is logged and
    // left in place, the state is empty, and the next save keeps the file aside first
    // (StoreFile).
    LibraryState load() const;

    // Writes the state (never its preparing pet) atomically: the file is either the old
    // one or the new one. Throws std::system_error on a file system failure, which the
    // caller logs.
    void save(const LibraryState& state) const;

  private:
    // Remembers across load and save whether the file was read.
    mutable StoreFile _file;
};

}  // namespace kibbo
