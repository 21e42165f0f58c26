// The roster as serve offers it to the browser page, one JSON answer per
// request: the rows of a view, read from the file a block at a time, edits
// checked with the batch rule and written in place as the editor writes
// them, the changes since serve started, what another program changed
// meanwhile (told by a hash per record of what was seen last), statistics
// and downloads. Nothing here knows of HTTP beyond the status of each
// answer; serve calls it under one lock, and a download writes its bytes
// after, from a file of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "batch/records.h"
#include "formats/export.h"
#include "serve/history.h"
#include "serve/view.h"
#include "store/roster_file.h"

namespace serve {

struct ServeAnswer {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

// {"error":"line"} with that status.
ServeAnswer ErrorAnswer(int status, const std::string& line);

struct RequestedChange;
struct EditChanges;

// A download's answer: a refusal, or what the bytes are and the call that
// writes them to write (which is false once the receiver is gone) without
// holding anything of the served roster; false from it when the file could
// not be read or the receiver went away.
struct Download {
  ServeAnswer refusal;  // status 200: none
  std::string contentType;
  std::string fileName;
  std::function<bool(const std::function<bool(std::string_view)>& write)> writeBytes;
};

class ServedRoster {
 public:
  struct Options {
    std::string path;
    bool readOnly = false;
    // How the file is copied before the first change (store/roster_file.h).
    store::BackupControl backup = store::BackupControl::kSimple;
    // Another roster the page compares with (serve --compare), or empty.
    std::string compareWith;
  };

  // Opens the roster and holds it for the whole run; nothing, after *error.
  static std::optional<ServedRoster> Open(const Options& options, std::string* error);

  // GET /api/meta: the file, its version and count, the items and the
  // derived statistics.
  ServeAnswer Meta();
  // POST /api/rows {"view", "start", "end"}: rows start to end of the view.
  ServeAnswer Rows(std::string_view body);
  // POST /api/stats {selection}: count, least, most and mean of each item.
  ServeAnswer Stats(std::string_view body);
  // GET /api/roster: the items, the derived statistics and every row.
  ServeAnswer Roster();
  // POST /api/edit with its JSON body: all changes, or none. One of more
  // than kInPlaceRecords changes answers {"version", "records": [],
  // "reload": true} with the version before it, which the next poll
  // brings the changed rows after.
  ServeAnswer Edit(std::string_view body);
  // GET /api/changes: the file now against the file when serve started.
  ServeAnswer Changes();
  // GET /api/poll: the rows that changed after version.
  ServeAnswer Poll(std::int64_t version);
  // GET /api/export, and POST /api/download {"format", "bom", "shown",
  // selection, "words"}: the whole export, or the rows and columns of a view.
  Download Export(formats::ExportFormat format, bool byteOrderMark);
  Download DownloadOf(std::string_view body);
  // POST /api/records {"op":"copy"|"remove"|"move","record":N,"to":M}: a
  // copy of record N added at the end, record N removed, or moved to M, as
  // a new version of the file with its backup, as add, remove and move make
  // it; refused (409) while another program, the editor, has the file open.
  ServeAnswer ChangeRecords(std::string_view body);
  // POST /api/add {"name", "text"} or {"name", "hex"}: new players from the
  // rows of CSV or JSON text, as add makes them (each checked, all or
  // nothing), or the records of a roster file in hexadecimal, appended as
  // a new version of the file; refused while the editor has the file open.
  ServeAnswer AddPlayers(std::string_view body);

  // For the work over many records of serve/bulk.h, serve/history.h and
  // serve/compare.h.
  //
  // Plans a batch with plan, which reads what it needs of the file it is
  // given, and writes it all or nothing: in place, beside the editor, when
  // it changes at most kInPlaceRecords records (records: at most how many
  // plan may change), else as a new version of the file, refused (409)
  // while the editor has the file open. plan may answer instead of the
  // write (a conflict); a batch the rule refuses is 400 with its first
  // refusals and their count. Nothing once written, with its counts in
  // *written; the version moves on.
  static constexpr std::int64_t kInPlaceRecords = 16384;
  using BatchPlan =
      std::function<std::optional<ServeAnswer>(batch::Batch& batch, const store::RosterFile& file)>;
  std::optional<ServeAnswer> WritePlanned(std::int64_t records, const BatchPlan& plan,
                                          batch::Written* written);
  const store::RosterFile& file() const { return file_; }
  const Options& options() const { return options_; }
  std::int64_t version() const { return version_; }
  History& history() { return history_; }
  // The backup serve made before its first change, or empty.
  const std::string& backupMade() const { return backupPath_; }
  // The file when serve started.
  std::span<const unsigned char> start() const { return start_; }

 private:
  ServedRoster(store::RosterFile file, const Options& options, std::vector<unsigned char> start);
  // Reads the whole file and notes which records differ from what was
  // seen last, bumping the version when any does; false, with the system's
  // reason in *error, when the file cannot be read.
  // Replaced, the file is another one: the page loads every row again.
  bool Refresh(std::string* error, bool replaced = false);
  // Refresh, but only when the file's stamp says that it may have changed
  // since it was read last; read-only, it moves on first to the file the
  // path names when another program put a new one there. Until settled,
  // also while the stamp is new (the poll, which must miss nothing; other
  // requests read what they need from the file anyway).
  bool Follow(std::string* error, bool untilSettled = false);
  // Notes the records numbers (each within the file, sorted, unique) as
  // bytes now hold them, bumping the version when any differs.
  void NoteRecords(std::span<const std::int64_t> numbers, std::span<const unsigned char> bytes);
  // The records of a view at this version; nullptr and the 500 answer in
  // *failure when the file cannot be read.
  const std::vector<std::int64_t>* RecordsOf(const View& view, ServeAnswer* failure);
  ServeAnswer ReadFailure(const std::string& reason) const;
  // An edit of more values than are written in place, planned against the
  // file in record order and written as a new version; the answer tells
  // the page to load its rows again instead of giving them.
  ServeAnswer EditMany(EditChanges& edit);
  // A record's bytes as the request at hand read them.
  using RecordAt = std::function<const unsigned char*(std::int64_t number)>;
  // Records read again for a change, as the file holds them.
  struct HeldRecords {
    std::vector<std::int64_t> numbers;  // sorted and each once, after ReadAgain
    std::vector<unsigned char> bytes;
    RecordAt At() const;
  };
  // Reads the records held.numbers names (each within the file) into
  // held.bytes and notes them as seen; false with *error when it cannot.
  bool ReadAgain(HeldRecords& held, std::string* error);
  // The 409 answer when a change no longer finds the value it expects.
  std::optional<ServeAnswer> Conflicts(const std::vector<RequestedChange>& changes,
                                       const RecordAt& recordAt);
  // Writes the batch in place, after the backup before the first change,
  // each record against before; the 500 answer when it could not.
  std::optional<ServeAnswer> WriteBatch(const batch::Batch& batch, const RecordAt& before);
  // A new version of the file as plan makes it from the file, which holds
  // count records, under the exclusive lock; plan fills errors when it
  // refuses. The answer tells the new version, the moves and the backup.
  using RecordsPlan = std::function<std::optional<batch::RecordsChange>(
      const store::RosterFile& file, std::int64_t count, std::vector<std::string>* errors)>;
  ServeAnswer WriteNewVersion(const RecordsPlan& plan);
  // Runs work on the file opened again under the exclusive lock, serve's
  // shared one given up meanwhile, then holds the file at its path again;
  // work's answer, or the 409 answer while another program has the file
  // open, or the 500 one when it cannot be opened again.
  std::optional<ServeAnswer> Exclusively(
      const std::function<std::optional<ServeAnswer>(const store::RosterFile& file)>& work);
  // The file opened again in place after a new version took its place;
  // the 500 answer when it could not be.
  std::optional<ServeAnswer> OpenAgain();
  // The backup at path is made, unless path is empty.
  void NoteBackup(const std::string& path);
  std::int64_t RecordsSeen() const;
  // The rows of records numbers as the file holds them, after what out has;
  // false with *error when they cannot be read.
  bool AppendRows(std::string& out, std::span<const std::int64_t> numbers, std::string* error);

  store::RosterFile file_;
  Options options_;
  bool backedUp_ = false;
  std::string backupPath_;                 // the backup serve made, once it made one
  std::vector<unsigned char> start_;       // the file when serve started
  std::vector<std::uint64_t> seen_;        // per record: the hash of its bytes when read last
  std::optional<store::FileStamp> stamp_;  // the file's stamp when it was read last
  std::chrono::steady_clock::time_point stampSince_;  // when that stamp was new
  ViewCache views_;
  std::int64_t version_ = 1;
  std::int64_t reloadedAt_ = 1;          // the version at which the number of records changed
  std::vector<std::int64_t> changedAt_;  // per record: the version at which it changed last
  History history_;
};

}  // namespace serve
