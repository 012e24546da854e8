// The order of a save's file operations, against a double of the platform's that records each
// call: what is flushed before the file's name is given to new content, which copy is kept when a
// replace fails, and where each answer of the platform sends the save. A power cut can't be made
// under Wine, and most of these answers can't be had on one system, so this is what shows them.
#include "platform/FileSave.h"
#include "platform/SaveSteps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace Varnix::platform {
namespace {

const std::filesystem::path savedFile = std::filesystem::path("no-such-folder") / "varnix.cfg";

struct FakeFile {
    std::string content;
    unsigned long links = 1;
    bool writable = true;
    bool untouchable = false; // not a regular file, or can't be looked at
};

// The files the double holds, the calls made and the refusals asked for.
struct Disk {
    std::map<std::filesystem::path, FakeFile> files;
    std::map<std::intptr_t, std::filesystem::path> open;
    std::intptr_t nextHandle = 1;
    std::vector<std::string> calls;
    bool refuseReplace = false;
    bool replaceRemovesTarget = false; // a refused replace that moved the old file aside first
    bool refuseInPlace = false;
    bool failFlush = false;
    // What each creation of a temporary file answers, in turn; Written once they run out.
    std::vector<steps::NewFile> newFileAnswers;

    // The short name a call is recorded with.
    static std::string nameOf(const std::filesystem::path& path) {
        return temporaryFileOwner(savedFile.filename(), path.filename()) ? "temporary" : "file";
    }
    void record(const std::string& call, const std::filesystem::path& path) {
        calls.push_back(call + " " + nameOf(path));
    }
    std::intptr_t openFile(const std::filesystem::path& path) {
        open[nextHandle] = path;
        return nextHandle++;
    }
};

Disk disk;

} // namespace

namespace steps {

std::optional<std::filesystem::path> resolveLinks(const std::filesystem::path& path) {
    return path;
}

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

std::optional<OpenFile> OpenFile::openInPlace(const std::filesystem::path& path) {
    disk.record("open", path);
    if (disk.refuseInPlace) {
        return std::nullopt;
    }
    disk.files.try_emplace(path);
    return OpenFile(disk.openFile(path));
}

OpenFile::~OpenFile() {
    disk.open.erase(native);
}

OpenFile::OpenFile(OpenFile&& other) noexcept : native(other.native) {
    other.native = -1;
}

std::optional<std::uint64_t> OpenFile::size() const {
    return disk.files[disk.open.at(native)].content.size();
}

bool OpenFile::writeAt(std::uint64_t offset, std::string_view bytes) {
    const std::filesystem::path& path = disk.open.at(native);
    disk.record("write at " + std::to_string(offset), path);
    std::string& content = disk.files[path].content;
    content.resize(std::max<std::size_t>(content.size(), offset + bytes.size()));
    content.replace(offset, bytes.size(), bytes);
    return true;
}

bool OpenFile::setSize(std::uint64_t size) {
    const std::filesystem::path& path = disk.open.at(native);
    disk.record("set size", path);
    disk.files[path].content.resize(size);
    return true;
}

bool OpenFile::flush() {
    disk.record("flush", disk.open.at(native));
    return !disk.failFlush;
}

bool OpenFile::close() {
    disk.record("close", disk.open.at(native));
    disk.open.erase(native);
    native = -1;
    return true;
}

NewFile writeNewFile(const std::filesystem::path& path, std::string_view bytes,
                     const std::filesystem::path&, const FileState&,
                     std::optional<OpenFile>& holder) {
    disk.record("create", path);
    NewFile answer = NewFile::Written;
    if (!disk.newFileAnswers.empty()) {
        answer = disk.newFileAnswers.front();
        disk.newFileAnswers.erase(disk.newFileAnswers.begin());
    }
    if (answer == NewFile::Written) {
        disk.files[path].content = bytes;
        holder.emplace(disk.openFile(path));
    }
    return answer;
}

bool replace(OpenFile& file, const std::filesystem::path& source,
             const std::filesystem::path& destination) {
    disk.record("replace with", source);
    file.close();
    if (disk.refuseReplace) {
        if (disk.replaceRemovesTarget) {
            disk.files.erase(destination);
        }
        return false;
    }
    disk.files[destination] = disk.files[source];
    disk.files.erase(source);
    return true;
}

bool moveIntoPlace(OpenFile& file, const std::filesystem::path&, const std::filesystem::path&) {
    file.close();
    return false;
}

void flushFolder(const std::filesystem::path&) {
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

std::optional<OpenFile> claimIfAbandoned(const std::filesystem::path&, unsigned long) {
    return std::nullopt;
}

} // namespace steps

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SaveOrderTest : public ::testing::Test {
protected:
    SaveOrderTest() {
        disk = Disk();
        disk.files[savedFile].content = "old\n";
    }
    ~SaveOrderTest() override { disk = Disk(); }

    FileSaver& saver() { return fileSaver; }

    static std::string stored() {
        return disk.files.count(savedFile) ? disk.files[savedFile].content : "(none)";
    }
    static std::size_t temporaryFiles() {
        std::size_t count = 0;
        for (const auto& [path, file] : disk.files) {
            count += Disk::nameOf(path) == "temporary" ? 1u : 0u;
        }
        return count;
    }

    FileSaver fileSaver;
};

TEST_F(SaveOrderTest, AFlushedSaveFlushesTheNewFileBeforeItTakesTheNameAndTheFolderAfter) {
    EXPECT_TRUE(saver().save(savedFile, "new\n", Durability::Flushed));
    EXPECT_THAT(disk.calls,
                ElementsAre("create temporary", "flush temporary", "replace with temporary",
                            "close temporary", "flush folder"));
    EXPECT_EQ("new\n", stored());
    EXPECT_EQ(0u, temporaryFiles());
}

TEST_F(SaveOrderTest, ABurstRewritesOneTemporaryFileAndOnlyItsFlushedEndTakesTheName) {
    EXPECT_TRUE(saver().save(savedFile, "first\n", Durability::Deferred));
    EXPECT_TRUE(saver().save(savedFile, "second!\n", Durability::Deferred));
    EXPECT_EQ("old\n", stored());
    EXPECT_EQ(1u, temporaryFiles());
    EXPECT_TRUE(saver().save(savedFile, "last\n", Durability::Flushed));
    EXPECT_THAT(disk.calls,
                ElementsAre("create temporary", "write at 0 temporary", "set size temporary",
                            "write at 0 temporary", "set size temporary", "flush temporary",
                            "replace with temporary", "close temporary", "flush folder"));
    EXPECT_EQ("last\n", stored());
    EXPECT_EQ(0u, temporaryFiles());
}

TEST_F(SaveOrderTest, InPlaceTheReservedLengthIsFlushedBeforeTheWriteAndTheWriteAfter) {
    disk.files[savedFile].links = 2;
    EXPECT_TRUE(saver().save(savedFile, "deferred\n", Durability::Deferred));
    EXPECT_THAT(disk.calls, IsEmpty()) << "a burst writes a file in place once, at its end";
    EXPECT_TRUE(saver().save(savedFile, "longer\n", Durability::Flushed));
    EXPECT_THAT(disk.calls,
                ElementsAre("open file", "write at 4 file", "flush file", "write at 0 file",
                            "set size file", "flush file", "close file"));
    EXPECT_EQ("longer\n", stored());
}

TEST_F(SaveOrderTest, AFailedFlushKeepsTheOldFileAndRemovesTheTemporaryFile) {
    disk.failFlush = true;
    EXPECT_FALSE(saver().save(savedFile, "new\n", Durability::Flushed));
    EXPECT_THAT(disk.calls, ElementsAre("create temporary", "flush temporary", "close temporary",
                                        "remove temporary"));
    EXPECT_EQ("old\n", stored());
}

TEST_F(SaveOrderTest, ARefusedReplaceWritesInPlaceBeforeItRemovesTheTemporaryFile) {
    for (const bool targetGone : {false, true}) {
        SCOPED_TRACE(targetGone ? "the old file moved aside" : "the old file still there");
        disk = Disk();
        disk.files[savedFile].content = "old\n";
        disk.refuseReplace = true;
        disk.replaceRemovesTarget = targetGone;
        EXPECT_TRUE(saver().save(savedFile, "new\n", Durability::Flushed));
        std::vector<std::string> expected = {"create temporary", "flush temporary",
                                             "replace with temporary", "close temporary",
                                             "open file"};
        if (targetGone) {
            // Made anew: its length is reserved first.
            expected.insert(expected.end(), {"write at 0 file", "flush file"});
        }
        expected.insert(expected.end(), {"write at 0 file", "set size file", "flush file",
                                         "close file", "remove temporary"});
        EXPECT_EQ(expected, disk.calls);
        EXPECT_EQ("new\n", stored());
    }
}

TEST_F(SaveOrderTest, WhenTheTemporaryFileIsTheOnlyCopyLeftItStays) {
    disk.refuseReplace = true;
    disk.replaceRemovesTarget = true;
    disk.refuseInPlace = true;
    EXPECT_FALSE(saver().save(savedFile, "new\n", Durability::Flushed));
    EXPECT_THAT(disk.calls, ElementsAre("create temporary", "flush temporary",
                                        "replace with temporary", "close temporary", "open file"));
    ASSERT_EQ(1u, temporaryFiles());
    for (const auto& [path, file] : disk.files) {
        EXPECT_EQ("new\n", file.content) << path;
    }
}

TEST_F(SaveOrderTest, WhatThePlatformAnswersDecidesBetweenAReplaceWritingInPlaceAndNoWrite) {
    using steps::NewFile;
    const std::vector<std::string> replaced = {"create temporary", "flush temporary",
                                               "replace with temporary", "close temporary",
                                               "flush folder"};
    const std::vector<std::string> inPlaceAfterOneCreate = {"create temporary", "open file",
                                                            "write at 0 file",  "set size file",
                                                            "flush file",       "close file"};
    std::vector<std::string> inPlaceAfterEveryName(8, "create temporary");
    inPlaceAfterEveryName.insert(
        inPlaceAfterEveryName.end(),
        {"open file", "write at 0 file", "set size file", "flush file", "close file"});
    const struct {
        const char* what;
        std::vector<NewFile> answers;
        bool writable;
        bool untouchable;
        Durability durability;
        bool saved;
        std::vector<std::string> calls;
        std::string stored;
    } cases[] = {
        {"written", {NewFile::Written}, true, false, Durability::Flushed, true, replaced, "new\n"},
        {"a name taken once: another name",
         {NewFile::NameTaken},
         true,
         false,
         Durability::Flushed,
         true,
         {"create temporary", "create temporary", "flush temporary", "replace with temporary",
          "close temporary", "flush folder"},
         "new\n"},
        {"every name taken: in place", std::vector<NewFile>(8, NewFile::NameTaken), true, false,
         Durability::Flushed, true, inPlaceAfterEveryName, "new\n"},
        {"no new file made in the folder: in place",
         {NewFile::NotMade},
         true,
         false,
         Durability::Flushed,
         true,
         inPlaceAfterOneCreate,
         "new\n"},
        {"a replacement unlike the file: in place",
         {NewFile::Unlike},
         true,
         false,
         Durability::Flushed,
         true,
         inPlaceAfterOneCreate,
         "new\n"},
        {"in place in a burst: left for its end",
         {NewFile::NotMade},
         true,
         false,
         Durability::Deferred,
         true,
         {"create temporary"},
         "old\n"},
        {"the new file failed: never in place",
         {NewFile::Failed},
         true,
         false,
         Durability::Flushed,
         false,
         {"create temporary"},
         "old\n"},
        {"a file this process may not write: refused",
         {},
         false,
         false,
         Durability::Flushed,
         false,
         {},
         "old\n"},
        {"not a regular file: refused", {}, true, true, Durability::Flushed, false, {}, "old\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        disk = Disk();
        disk.files[savedFile] = {"old\n", 1, c.writable, c.untouchable};
        disk.newFileAnswers = c.answers;
        EXPECT_EQ(c.saved, saver().save(savedFile, "new\n", c.durability));
        EXPECT_EQ(c.calls, disk.calls);
        EXPECT_EQ(c.stored, stored());
        EXPECT_EQ(0u, temporaryFiles());
    }
}

TEST_F(SaveOrderTest, WithoutAFileTheNewFileTakesItsPlaceOrItIsMadeWhereItGoes) {
    const struct {
        const char* what;
        std::vector<steps::NewFile> answers;
        std::vector<std::string> calls;
    } cases[] = {
        {"written",
         {},
         {"create temporary", "flush temporary", "replace with temporary", "close temporary",
          "flush folder"}},
        {"no new file made in the folder: made in place, its length reserved first",
         {steps::NewFile::NotMade},
         {"create temporary", "open file", "write at 0 file", "flush file", "write at 0 file",
          "set size file", "flush file", "close file"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        disk = Disk();
        disk.newFileAnswers = c.answers;
        EXPECT_TRUE(saver().save(savedFile, "new\n", Durability::Flushed));
        EXPECT_EQ(c.calls, disk.calls);
        EXPECT_EQ("new\n", stored());
        EXPECT_EQ(0u, temporaryFiles());
    }
}

} // namespace
} // namespace Varnix::platform
