// Mail links as the desktop's mail program is handed them.
#pragma once

#include <string>
#include <string_view>

namespace fendrel {

// `url` as it may go to the desktop's opener. A mailto link keeps its
// addresses and only the fields that fill in a message (to, cc, bcc,
// subject, body, in-reply-to), so a link from an agent's reply or a document
// cannot have a mail program attach a file ("attach=/etc/passwd") or follow
// any other field its program reads as a path; its fragment goes too.
// Field names are compared after percent-decoding and without regard to
// ASCII case, so an encoded "att%61ch" goes as "attach" does. Any other URL
// comes back as it is.
std::string mail_link_for_opener(std::string_view url);

}  // namespace fendrel
