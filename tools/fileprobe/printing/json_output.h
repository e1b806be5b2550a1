#pragma once
// --json: one JSON object per line for each path, then one summary object, for jq and scripts.
//
//   {"type":"file","path":P,"status":"searched","findings":[F...]}
//   {"type":"file","path":P,"status":"unreadable","reason":R,"findings":[F...]}
//   {"type":"file","path":P,"status":"skipped","reason":R}
//   {"type":"summary","files_scanned":N,"bytes_scanned":N,"files_with_findings":N,
//    "skipped":N,"errors":N,"seconds":S}
// where a finding F is {"signature":S,"form":"8-bit text"|"16-bit text"} or
// {"word":W,"form":"generic word"}. A path or signature that is not valid UTF-8 is given as the
// escaped text of the line output, with the raw bytes in base64 beside it ("path_base64",
// "signature_base64").
#include <ostream>

#include "tools/fileprobe/printing/result_sink.h"

namespace vorlin::fileprobe {

class JsonOutput : public ResultSink {
  public:
    explicit JsonOutput(std::ostream& out) : out_(out) {}
    void file(const FileResult& result) override;
    void finish(const Totals& totals, double seconds) override;

  private:
    std::ostream& out_;
};

// RFC 4648 base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace vorlin::fileprobe
