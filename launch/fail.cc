#include "launch/fail.h"

#include <string>

#include "common/process_end.h"

namespace launch {

void fail(Code code) {
  Reply reply;
  reply.error = std::string(codeText(code));
  common::endWithLine(encodeReply(reply), 1);
}

}  // namespace launch
