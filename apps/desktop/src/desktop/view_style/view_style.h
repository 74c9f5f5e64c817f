// The few style shortcuts that the window's builders and the pages' views
// share: fixed sizes, flex rows and columns, gaps, padding and text.
//
// Threading: main-thread-only, while a view renders.
#pragma once

#include "fendrel/color/hsla.h"
#include "fendrel/style/style.h"

namespace desktop::view_style {

void width(fendrel::StyleRefinement& style, float px);
void height(fendrel::StyleRefinement& style, float px);
void full(fendrel::StyleRefinement& style);
void column(fendrel::StyleRefinement& style);
void row(fendrel::StyleRefinement& style);
void gap(fendrel::StyleRefinement& style, float px);
void pad(fendrel::StyleRefinement& style, float top, float right, float bottom, float left);
void top_radius(fendrel::StyleRefinement& style, float px);
void text(fendrel::StyleRefinement& style, float size, float weight, fendrel::Hsla color);
void grow(fendrel::StyleRefinement& style);

}  // namespace desktop::view_style
