// A save's file operations, against a double of the platform's that records each call: the data is
// flushed before it takes the file's name and the folder after, a write in place flushes what it
// reserves before it changes the file, which copy is kept when a replace fails, and where each
// answer of the platform sends the save. A power cut can't be made under Wine, and most of these
// answers can't be had on one system, so this is what shows them.
#include "platform/FileSave.h"
#include "platform/SaveSteps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Varnix::platform {
namespace {

// The double uses this path as a key into Disk::files and opens nothing real, so the folder
// needn't exist.
const std::filesystem::path savedFile = std::filesystem::path("no-such-folder") / "varnix.cfg";

// The order of the fields matters: the table of platform answers fills them by position, as
// content, links, writable, untouchable.
struct FakeFile {
    std::string content;
    unsigned long links = 1;
    bool writable = true;
    bool untouchable = false; // not a regular file, or can't be looked at
};

// The files the double holds, the calls made and the refusals asked for.
struct Disk {
    std::map<std::filesystem::path, FakeFile> files;
    // A handle leads to a path, not to the content itself. That is why rename closes the handle
    // before it moves the file: a write through the old path would make an entry there anew.
    std::map<std::intptr_t, std::filesystem::path> open;
    // Handles count up from 1, so none equals the -1 that OpenFile::close takes to mean no file.
    std::intptr_t nextHandle = 1;
    std::vector<std::string> calls;
    bool refuseReplace = false;
    // Read only where rename refuses, so it has no effect while replaces succeed.
    bool replaceRemovesTarget = false; // a refused replace that moved the old file aside first
    bool refuseInPlace = false;
    bool failFlush = false;
    // What each creation of a temporary file answers, in turn; Written once they run out.
    std::vector<steps::NewFile> newFileAnswers;

    // The short name a call is recorded with.
    static std::string nameOf(const std::filesystem::path& path) {
        // The names of temporary files may differ from one attempt to the next, so a call is
        // recorded under one of two fixed words. The checks search for the whole entry, such as
        // "flush temporary" or "close file", and a change of wording here has to be made there
        // too.
        return isTemporaryFileOf(savedFile.filename(), path.filename()) ? "temporary" : "file";
    }
    void record(const std::string& call, const std::filesystem::path& path) {
        calls.push_back(call + " " + nameOf(path));
    }
    std::intptr_t openFile(const std::filesystem::path& path) {
        open[nextHandle] = path;
        return nextHandle++;
    }
};

// The steps below are free functions that get no object to work on, so their state has to be
// global. The fixture resets it before and after each test.
Disk disk;

} // namespace

namespace steps {

// The path comes back as it is, so it still matches its key in Disk::files.
std::optional<std::filesystem::path> resolveLinks(const std::filesystem::path& path) {
    return path;
}

// Questions such as this one and OpenFile::size aren't recorded: the calls list holds operations
// whose order matters, and a further look at a file doesn't upset a check. A path without an entry
// gets a default FileState.
FileState inspect(const std::filesystem::path& path) {
    FileState state;
    const auto file = disk.files.find(path);
    if (file != disk.files.end()) {
        state.kind =
            file->second.untouchable ? FileState::Kind::Untouchable : FileState::Kind::Regular;
        state.writable = file->second.writable;
        state.links = file->second.links;
    }
    return state;
}

StoredFile inspectStoredFile(const std::filesystem::path&) {
    return StoredFile::None;
}

OpenFile openInPlace(const std::filesystem::path& path) {
    // Recorded before the refusal, so "open file" in the list means that writing in place was
    // tried, not that it worked.
    disk.record("open", path);
    if (disk.refuseInPlace) {
        return OpenFile();
    }
    // An existing file keeps its content, as nothing may be cut off by the opening alone; a
    // missing one is made empty.
    disk.files.try_emplace(path);
    return OpenFile(disk.openFile(path));
}

OpenFile::~OpenFile() {
    // Erasing a handle that is already gone does nothing, so this is fine after close(). Nothing
    // is recorded, so a "close file" entry comes from an explicit close().
    disk.open.erase(native);
}

std::optional<std::uint64_t> OpenFile::size() const {
    return disk.files[disk.open.at(native)].content.size();
}

bool OpenFile::writeAt(std::uint64_t offset, std::string_view bytes) {
    // at() throws when the handle isn't open, so a write after close() fails the test instead of
    // quietly making a file. flush and setSize rely on the same.
    const std::filesystem::path& path = disk.open.at(native);
    disk.record("write at " + std::to_string(offset), path);
    std::string& content = disk.files[path].content;
    // The content grows when the write passes its end but never shrinks. "less\n" written at 0
    // over the seven bytes of "longer\n" leaves "less\nr\n", and it takes a setSize(5) to drop the
    // tail.
    content.resize(std::max<std::size_t>(content.size(), offset + bytes.size()));
    content.replace(offset, bytes.size(), bytes);
    return true;
}

bool OpenFile::setSize(std::uint64_t size) {
    const std::filesystem::path& path = disk.open.at(native);
    std::string& content = disk.files[path].content;
    // Has to be decided before the resize, while the old length is still known. Going from 7 to 5
    // is recorded as "set size shorter", while an equal or greater length is a plain "set size";
    // writtenInPlaceSafely looks for the first form alone.
    disk.record(size < content.size() ? "set size shorter" : "set size", path);
    content.resize(size);
    return true;
}

bool OpenFile::flush() {
    // A flush that fails is recorded as well, so the list shows that it was tried.
    disk.record("flush", disk.open.at(native));
    return !disk.failFlush;
}

bool OpenFile::close() {
    // A second close() succeeds without an entry, so a file closed by rename and then by its owner
    // is recorded once.
    if (native == -1) {
        return true;
    }
    disk.record("close", disk.open.at(native));
    disk.open.erase(native);
    native = -1;
    return true;
}

NewFile writeNewFile(const std::filesystem::path& path, std::string_view bytes,
                     const std::filesystem::path&, const FileState&, OpenFile& holder) {
    disk.record("create", path);
    NewFile answer = NewFile::Written;
    // Each creation uses up one answer. With {NameTaken} the first attempt fails and the second is
    // Written, so the save can still end in a replace.
    if (!disk.newFileAnswers.empty()) {
        answer = disk.newFileAnswers.front();
        disk.newFileAnswers.erase(disk.newFileAnswers.begin());
    }
    // Any other answer leaves no file behind and holder untouched. When written, the file stays
    // open in holder, so the caller can flush it before the rename.
    if (answer == NewFile::Written) {
        disk.files[path].content = bytes;
        holder = OpenFile(disk.openFile(path));
    }
    return answer;
}

bool rename(OpenFile& file, const std::filesystem::path& source,
            const std::filesystem::path& destination, bool replacing) {
    disk.record(replacing ? "replace with" : "move", source);
    file.close();
    // A rename that isn't replacing is refused here whatever the flags say, so a save can succeed
    // by a replace or by writing in place, but not by a plain move.
    if (disk.refuseReplace || !replacing) {
        if (disk.replaceRemovesTarget) {
            // The source stays, so after this the temporary file may be the one copy left.
            disk.files.erase(destination);
        }
        return false;
    }
    disk.files[destination] = disk.files[source];
    disk.files.erase(source);
    return true;
}

void flushFolder(const std::filesystem::path&) {
    // Recorded without a file's word, since the path given is a folder's; the checks look for
    // exactly "flush folder".
    disk.calls.push_back("flush folder");
}

bool removeFile(const std::filesystem::path& path) {
    disk.record("remove", path);
    disk.files.erase(path);
    return true;
}

unsigned long currentProcessId() {
    return 1;
}

OpenFile claimIfAbandoned(const std::filesystem::path&) {
    return OpenFile();
}

} // namespace steps

namespace {

// Starts each test with an empty call list, no refusals and a saved file that holds "old\n", so a
// test sets just what differs.
class SaveOrderTest : public ::testing::Test {
protected:
    SaveOrderTest() {
        disk = Disk();
        disk.files[savedFile].content = "old\n";
    }
    ~SaveOrderTest() override { disk = Disk(); }

    FileSaver& saver() { return *fileSaver; }

    static std::string stored() {
        // The count comes first because operator[] would add an empty entry for a missing file,
        // and the question would change the disk.
        return disk.files.count(savedFile) ? disk.files[savedFile].content : "(none)";
    }
    static std::size_t temporaryFiles() {
        std::size_t count = 0;
        for (const auto& [path, file] : disk.files) {
            count += Disk::nameOf(path) == "temporary" ? 1u : 0u;
        }
        return count;
    }

    // Optional so that a test running several cases can replace the saver with emplace() and start
    // without the state of the case before.
    std::optional<FileSaver> fileSaver{std::in_place};
};

// Where call stands in calls at or after from, or calls.size().
std::size_t firstAt(const std::vector<std::string>& calls, const std::string& call,
                    std::size_t from = 0) {
    // An absent call gives calls.size(), which is greater than any index. So "comes later than" is
    // also true of a call that never came, and a search that starts from an absent call's result
    // finds nothing either.
    for (std::size_t at = from; at < calls.size(); ++at) {
        if (calls[at] == call) {
            return at;
        }
    }
    return calls.size();
}

// What a replace must keep to: the new content is flushed before it takes the file's name, and
// the folder is flushed after.
::testing::AssertionResult replacedSafely(const std::vector<std::string>& calls) {
    const std::size_t replace = firstAt(calls, "replace with temporary");
    if (replace == calls.size()) {
        return ::testing::AssertionFailure() << "no replace";
    }
    // Ends as the index of a flush with no write after it. For "flush temporary", "write at 0
    // temporary", "replace with temporary" the write sets it back to calls.size() and the check
    // fails; with another flush before the replace it passes.
    std::size_t flush = calls.size();
    for (std::size_t at = 0; at < replace; ++at) {
        if (calls[at] == "flush temporary") {
            flush = at;
        } else if (calls[at].starts_with("write at") || calls[at].starts_with("set size")) {
            flush = calls.size();
        }
    }
    if (flush == calls.size()) {
        return ::testing::AssertionFailure()
               << "not flushed after its last write before the replace";
    }
    // Searching from the replace on leaves out a folder flush made earlier, which wouldn't cover
    // the new name.
    if (firstAt(calls, "flush folder", replace) == calls.size()) {
        return ::testing::AssertionFailure() << "the folder not flushed after the replace";
    }
    return ::testing::AssertionSuccess();
}

// What a write in place must keep to: a length it grows to is flushed before the write at the
// start changes an old byte, the content is flushed before a shorter length is set, as a journal
// may take the length first, and the content and the length before the file is closed.
::testing::AssertionResult writtenInPlaceSafely(const std::vector<std::string>& calls) {
    // Each search starts where the one before ended, so the three must come in this order, and if
    // one is absent those after it are too.
    const std::size_t open = firstAt(calls, "open file");
    const std::size_t write = firstAt(calls, "write at 0 file", open);
    const std::size_t close = firstAt(calls, "close file", write);
    if (open == calls.size() || write == calls.size() || close == calls.size()) {
        return ::testing::AssertionFailure() << "not written in place";
    }
    // Takes in writes elsewhere than at 0, which reserve length. "write at 4 file", "flush file",
    // "write at 0 file" passes; without that flush the next one found lies past the write at 0,
    // and the check fails.
    for (std::size_t at = open; at < write; ++at) {
        if (calls[at].starts_with("write at") && firstAt(calls, "flush file", at) > write) {
            return ::testing::AssertionFailure() << "the reserved length not flushed first";
        }
    }
    // A reserve written at 0, in a file made anew, is followed by the content's own write.
    const std::size_t content = [&] {
        std::size_t last = write;
        for (std::size_t at = write; at < close; ++at) {
            if (calls[at] == "write at 0 file") {
                last = at;
            }
        }
        return last;
    }();
    const std::size_t contentFlushed = firstAt(calls, "flush file", content);
    // Also true when there is no such flush at all, as contentFlushed is then calls.size().
    if (contentFlushed > close) {
        return ::testing::AssertionFailure() << "the content not flushed before the close";
    }
    const std::size_t length = firstAt(calls, "set size shorter file", content);
    // Without a shorter length, length is calls.size(), so neither this check nor the next one
    // fails. With one, the order that passes is write at 0, flush, set size shorter, flush, close.
    if (length < contentFlushed) {
        return ::testing::AssertionFailure()
               << "a shorter length set before the content is flushed";
    }
    if (length < close && firstAt(calls, "flush file", length) > close) {
        return ::testing::AssertionFailure() << "the length not flushed before the close";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(SaveOrderTest, AFlushedSaveFlushesTheNewFileBeforeItTakesTheNameAndTheFolderAfter) {
    EXPECT_TRUE(saver().save(savedFile, "new\n", Durability::Flushed));
    EXPECT_TRUE(replacedSafely(disk.calls));
    EXPECT_EQ("new\n", stored());
    EXPECT_EQ(0u, temporaryFiles());
}

TEST_F(SaveOrderTest, ABurstKeepsTheFileUntilItsFlushedEnd) {
    EXPECT_TRUE(saver().save(savedFile, "first\n", Durability::Deferred));
    EXPECT_TRUE(saver().save(savedFile, "second!\n", Durability::Deferred));
    // Both deferred saves returned true, yet the file still has its old content: success in a
    // burst doesn't mean that the file has changed.
    EXPECT_EQ("old\n", stored());
    EXPECT_TRUE(saver().save(savedFile, "last\n", Durability::Flushed));
    EXPECT_TRUE(replacedSafely(disk.calls));
    // "second!\n" is longer than "last\n", so a tail left over from the burst would show here.
    EXPECT_EQ("last\n", stored());
    EXPECT_EQ(0u, temporaryFiles());
}

TEST_F(SaveOrderTest,
       InPlaceTheReservedLengthIsFlushedBeforeTheWriteAndTheWriteBeforeAShorterLength) {
    // A replace would give this name a new file and leave the other hard link with the old
    // content, so the save has to write in place.
    disk.files[savedFile].links = 2;
    EXPECT_TRUE(saver().save(savedFile, "deferred\n", Durability::Deferred));
    EXPECT_EQ("old\n", stored()) << "a burst writes a file in place once, at its end";
    EXPECT_TRUE(saver().save(savedFile, "longer\n", Durability::Flushed));
    EXPECT_TRUE(writtenInPlaceSafely(disk.calls));
    EXPECT_EQ("longer\n", stored());
    // The checks find the first matching call, so without this they would judge the save before
    // again. The next content goes from seven bytes to five and so tests the shorter length, where
    // the last one grew from four to seven.
    disk.calls.clear();
    EXPECT_TRUE(saver().save(savedFile, "less\n", Durability::Flushed));
    EXPECT_TRUE(writtenInPlaceSafely(disk.calls));
    EXPECT_EQ("less\n", stored());
}

TEST_F(SaveOrderTest, AFailedFlushKeepsTheOldFileAndRemovesTheTemporaryFile) {
    disk.failFlush = true;
    EXPECT_FALSE(saver().save(savedFile, "new\n", Durability::Flushed));
    // An index equal to the number of calls means that no replace was even tried.
    EXPECT_EQ(disk.calls.size(), firstAt(disk.calls, "replace with temporary"));
    EXPECT_EQ("old\n", stored());
    EXPECT_EQ(0u, temporaryFiles());
}

TEST_F(SaveOrderTest, ARefusedReplaceWritesInPlaceBeforeItRemovesTheTemporaryFile) {
    for (const bool targetGone : {false, true}) {
        SCOPED_TRACE(targetGone ? "the old file moved aside" : "the old file still there");
        disk = Disk();
        disk.files[savedFile].content = "old\n";
        disk.refuseReplace = true;
        // In the second round the old file is gone when the save turns to writing in place, so
        // openInPlace makes it anew, empty.
        disk.replaceRemovesTarget = targetGone;
        EXPECT_TRUE(saver().save(savedFile, "new\n", Durability::Flushed));
        EXPECT_TRUE(writtenInPlaceSafely(disk.calls));
        // Until the file is closed with the new content, the temporary file is the one complete
        // copy. This comparison would also hold if the file were never removed; the count of
        // temporary files below rules that out.
        EXPECT_GT(firstAt(disk.calls, "remove temporary"), firstAt(disk.calls, "close file"))
            << "the temporary file went before the file held the content";
        EXPECT_EQ("new\n", stored());
        EXPECT_EQ(0u, temporaryFiles());
    }
}

TEST_F(SaveOrderTest, WhenTheTemporaryFileIsTheOnlyCopyLeftItStays) {
    // The three refusals together leave nowhere for the content to go: the replace fails and takes
    // the old file with it, and the file can't be opened in place. The save must report failure
    // and still leave the user a copy.
    disk.refuseReplace = true;
    disk.replaceRemovesTarget = true;
    disk.refuseInPlace = true;
    EXPECT_FALSE(saver().save(savedFile, "new\n", Durability::Flushed));
    ASSERT_EQ(1u, temporaryFiles());
    // The old file is gone, so the temporary file is what this goes through; an entry for the
    // saved file with other content would fail here too.
    for (const auto& [path, file] : disk.files) {
        EXPECT_EQ("new\n", file.content) << path;
    }
}

// How a save ends.
enum class Outcome { Replaced, InPlace, NothingWritten };

TEST_F(SaveOrderTest, WhatThePlatformAnswersDecidesBetweenAReplaceWritingInPlaceAndNoWrite) {
    using steps::NewFile;
    const struct {
        const char* what;
        std::vector<NewFile> answers;
        bool writable;
        bool untouchable;
        Durability durability;
        // What save() returns, kept apart from the outcome because NothingWritten goes with both:
        // a deferred save that is left for the burst's end returns true, a refused one false.
        bool saved;
        Outcome outcome;
    } cases[] = {
        {"written", {NewFile::Written}, true, false, Durability::Flushed, true, Outcome::Replaced},
        {"a name taken once: another name",
         {NewFile::NameTaken},
         true,
         false,
         Durability::Flushed,
         true,
         Outcome::Replaced},
        {"every name taken: in place", std::vector<NewFile>(8, NewFile::NameTaken), true, false,
         Durability::Flushed, true, Outcome::InPlace},
        {"no new file made in the folder: in place",
         {NewFile::NotMade},
         true,
         false,
         Durability::Flushed,
         true,
         Outcome::InPlace},
        {"a replacement unlike the file: in place",
         {NewFile::Unlike},
         true,
         false,
         Durability::Flushed,
         true,
         Outcome::InPlace},
        {"in place in a burst: left for its end",
         {NewFile::NotMade},
         true,
         false,
         Durability::Deferred,
         true,
         Outcome::NothingWritten},
        {"the new file failed: never in place",
         {NewFile::Failed},
         true,
         false,
         Durability::Flushed,
         false,
         Outcome::NothingWritten},
        {"a file this process may not write: refused",
         {},
         false,
         false,
         Durability::Flushed,
         false,
         Outcome::NothingWritten},
        {"not a regular file: refused",
         {},
         true,
         true,
         Durability::Flushed,
         false,
         Outcome::NothingWritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        disk = Disk();
        disk.files[savedFile] = {"old\n", 1, c.writable, c.untouchable};
        // Eight NameTaken answers must end in place. A ninth attempt would be answered Written and
        // end in a replace, so that case also holds the saver to at most eight names.
        disk.newFileAnswers = c.answers;
        // A new saver for each case, as the deferred case ends with its burst still open, which
        // could change how the next one goes.
        fileSaver.emplace();
        EXPECT_EQ(c.saved, saver().save(savedFile, "new\n", c.durability));
        switch (c.outcome) {
        case Outcome::Replaced:
            EXPECT_TRUE(replacedSafely(disk.calls));
            break;
        case Outcome::InPlace:
            EXPECT_TRUE(writtenInPlaceSafely(disk.calls));
            break;
        case Outcome::NothingWritten:
            // Neither way of changing the file may have been tried, not even without success,
            // since refused attempts are recorded too.
            EXPECT_EQ(disk.calls.size(), firstAt(disk.calls, "open file"));
            EXPECT_EQ(disk.calls.size(), firstAt(disk.calls, "replace with temporary"));
            break;
        }
        EXPECT_EQ(c.outcome == Outcome::NothingWritten ? "old\n" : "new\n", stored());
        EXPECT_EQ(0u, temporaryFiles());
    }
}

TEST_F(SaveOrderTest, WithoutAFileTheNewFileTakesItsPlaceOrItIsMadeWhereItGoes) {
    for (const bool folderTakesNewFiles : {true, false}) {
        SCOPED_TRACE(folderTakesNewFiles ? "written" : "no new file made in the folder: in place");
        // Clears away the "old\n" file that the fixture made, so the save finds no file under the
        // name.
        disk = Disk();
        if (!folderTakesNewFiles) {
            disk.newFileAnswers = {steps::NewFile::NotMade};
        }
        fileSaver.emplace();
        EXPECT_TRUE(saver().save(savedFile, "new\n", Durability::Flushed));
        // Without a folder that takes new files, openInPlace makes the saved file itself, and the
        // same order of flushes is asked of it as of an existing one.
        EXPECT_TRUE(folderTakesNewFiles ? replacedSafely(disk.calls)
                                        : writtenInPlaceSafely(disk.calls));
        EXPECT_EQ("new\n", stored());
        EXPECT_EQ(0u, temporaryFiles());
    }
}

} // namespace
} // namespace Varnix::platform
