// The gallery views "details" and "line-note": the agent panel's details
// side panel over a sample thread whose turn ran three steps and changed
// three files.
#pragma once

#include <string_view>

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// What the view shows. Plain value.
struct DetailsChoice {
  // "work" or "changes".
  std::string_view view = "changes";
  // The first file's block expanded with its undo confirmation open.
  bool expanded = false;
  // The first file's block expanded with a note being written on a line.
  bool note = false;
};

fendrel::AnyView make_details(const DetailsChoice& choice, fendrel::Window& window, fendrel::App& app);

}  // namespace desktop::gallery
