#pragma once
// --json: one JSON object per line for each path, then one summary object, for jq and scripts.
//
//   {"type":"file","path":P,"status":"searched","findings":[F...]}
//   {"type":"file","path":P,"status":"unreadable","reason":R,"findings":[F...]}
//   {"type":"file","path":P,"status":"skipped","reason":R}
//   {"type":"summary","files_scanned":N,"bytes_scanned":N,"files_with_findings":N,
//    "skipped":N,"errors":N,"seconds":S}
// and after a watch (--watch) the summary also holds "folders_watched", "folders_not_watched" and
// "queue_overflows".
// where a finding F is {"signature":S,"form":"8-bit text"|"16-bit text"} or
// {"word":W,"form":"generic word"}. With --quiet only the files with findings and the unreadable
// ones are given, and no summary: a fleet's collected lines then hold only what needs a look.
// A path or signature that is not valid UTF-8 is given as the quoted name of the line output
// (quoteName), with the raw bytes in base64 beside it ("path_base64",
// "signature_base64").
#include <ostream>

#include "tools/fileprobe/printing/result_sink.h"

namespace vorlin::fileprobe {

class JsonOutput : public ResultSink {
  public:
    // `quiet`: only files with findings or errors, no summary.
    explicit JsonOutput(std::ostream& out, bool quiet = false) : out_(out), quiet_(quiet) {}
    void file(const FileResult& result) override;
    void finish(const Totals& totals, double seconds) override;
    void flush() override { out_.flush(); }

  private:
    std::ostream& out_;
    bool quiet_;
};

// RFC 4648 base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace vorlin::fileprobe
