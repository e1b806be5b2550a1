#pragma once
// The line output (see probe_command.h): findings on one stream, notes, errors and the summary on
// another. The log of --log is the same output with both streams going to the log file.
#include <ostream>

#include "tools/fileprobe/printing/result_sink.h"

namespace vorlin::fileprobe {

struct TextOutputOptions {
    bool reportClean = false;  // "PATH: OK" for files without findings
    bool quiet = false;        // no skip notes and no summary; errors still go out
};

// The summary's lines about the database, as --version prints them too: its path, its release
// date and the number of signatures, as clamscan names its known signatures.
std::string databaseLines(const DatabaseInfo& database);

class TextOutput : public ResultSink {
  public:
    TextOutput(std::ostream& findings, std::ostream& notes, TextOutputOptions options);
    void file(const FileResult& result) override;
    void finish(const Totals& totals, double seconds) override;
    void flush() override;

  private:
    void note(const std::string& path, const std::string& what);

    std::ostream& findings_;
    std::ostream& notes_;
    const TextOutputOptions options_;
};

}  // namespace vorlin::fileprobe
