#pragma once

namespace tesselix {

// An edit that went to the keyboard when it was made (the lighting's), kept in the edit
// history beside the unapplied key edits so that undo and redo follow the order the person
// acted in. Undo and redo write one side of it to the keyboard again.
class CWrittenEdit {
public:
    virtual ~CWrittenEdit() = default;
    // Writes what was there before the edit (false) or what the edit made (true).
    virtual void Put(bool after) = 0;
};

} // namespace tesselix
