// The registry adjustments, run once per process, and their query texts.
#include "desktop/files/syntax.h"

#include <mutex>
#include <string>

#include "base/panic.h"
#include "fendrel_component/highlighter/registry.h"

namespace desktop::files::syntax {

namespace {

using fendrel_component::highlighter::LanguageRegistry;
using fendrel_component::highlighter::registry::LanguageConfig;

// Rewrites the highlight queries of four registered languages, once per process. init() is the way
// in and uses this flag to run adjust() a single time. For each language adjust() fetches the
// registered configuration, changes only its highlights text and registers it again under the same
// name, so its other settings carry over. The languages must already be in the registry by then,
// because a failed fetch ends the program.
std::once_flag INIT;

// Gives the caller a configuration of its own to edit; the edit reaches the registry through
// register_language. `missing` is the panic text and names the grammar that was not found.
LanguageConfig fetch(LanguageRegistry& registry, std::string_view name, const char* missing) {
  auto config = registry.language(name);
  if (!config) base::panic(missing);
  return std::move(*config);
}

// The line feed between the parts matters: if the first text ended in a query comment without one,
// the comment would swallow the start of the second. "a" and "b" give "a\nb", which is the 1 + 1 +
// 1 bytes reserved.
std::string joined(std::string_view first, std::string_view second) {
  std::string text;
  text.reserve(first.size() + 1 + second.size());
  text += first;
  text += '\n';
  text += second;
  return text;
}

// Each group fetches its sources before it registers anything. JavaScript and C++ are built from
// their own registered text, so a second run would append the JSX patterns, or prepend the C
// rules, once more; TSX and CMake would come out the same.
void adjust() {
  LanguageRegistry& registry = LanguageRegistry::singleton();
  // Only read, never registered again: plain TypeScript keeps its query without the JSX patterns,
  // whose node names belong to grammars with JSX.
  const LanguageConfig typescript = fetch(registry, "typescript", "TypeScript grammar");
  LanguageConfig tsx = fetch(registry, "tsx", "TSX grammar");
  LanguageConfig javascript = fetch(registry, "javascript", "JavaScript grammar");
  // TSX's own query is replaced: the TypeScript rules plus the JSX ones.
  tsx.highlights = fendrel::SharedString(joined(typescript.highlights.view(), k_jsx_additions));
  // Unlike TSX, JavaScript keeps its own rules and gets the JSX patterns behind them.
  javascript.highlights = fendrel::SharedString(joined(javascript.highlights.view(), k_jsx_additions));
  registry.register_language("tsx", tsx);
  registry.register_language("javascript", javascript);

  const LanguageConfig c = fetch(registry, "c", "C grammar");
  LanguageConfig cpp = fetch(registry, "cpp", "C++ grammar");
  // The C text goes first, so the C++ patterns come later in the combined query and have the
  // higher pattern indexes. C itself stays as registered.
  cpp.highlights = fendrel::SharedString(joined(c.highlights.view(), cpp.highlights.view()));
  registry.register_language("cpp", cpp);

  LanguageConfig cmake = fetch(registry, "cmake", "CMake grammar");
  // Replaces the registered CMake query entirely; nothing of it is joined in. from_static fits
  // because the text is a literal that lives as long as the program. As an example of the rules,
  // set(X 1 CACHE STRING "doc") captures X as @variable, CACHE as @keyword.modifier and STRING as
  // @type.
  cmake.highlights = fendrel::SharedString::from_static(k_cmake_highlights);
  registry.register_language("cmake", cmake);
}

}  // namespace

// Opening, closing and self-closing elements are separate node kinds in the grammar, so each needs
// its own pattern. In <a href="x"> the first captures a and the last captures href; <br/> is
// caught by the third. The name must be a plain identifier, so these patterns do not capture a
// dotted name such as <Menu.Item>. The view is built from a literal at compile time, so adjust()
// can use it although it is defined further down.
const std::string_view k_jsx_additions =
    "\n"
    "(jsx_opening_element name: (identifier) @tag)\n"
    "(jsx_closing_element name: (identifier) @tag)\n"
    "(jsx_self_closing_element name: (identifier) @tag)\n"
    "(jsx_attribute (property_identifier) @attribute)\n";

// A thread that arrives while adjust() is still running waits for it to finish, so on return the
// changed queries are registered for every caller. Call it before highlighting that relies on
// them.
void init() { std::call_once(INIT, adjust); }

// The CMake rules, for the tree-sitter-cmake grammar's node names. Captures
// starting with "_" only feed the predicates.
const std::string_view k_cmake_highlights = R"scm(
(normal_command
  (identifier) @function)

[
  (quoted_argument)
  (bracket_argument)
] @string

(variable_ref) @none

(variable) @variable

[
  (bracket_comment)
  (line_comment)
] @comment @spell

(normal_command
  (identifier) @_function
  (argument_list
    .
    (argument) @variable)
  (#match? @_function "^[sS][eE][tT]$"))

(normal_command
  (identifier) @_function
  (argument_list
    .
    (argument)
    (argument) @keyword.modifier)
  (#match? @_function "^[sS][eE][tT]$")
  (#eq? @keyword.modifier "CACHE"))

(normal_command
  (identifier) @_function
  (argument_list
    .
    (argument)
    (argument) @_cache @keyword.modifier
    .
    (argument) @type)
  (#match? @_function "^[sS][eE][tT]$")
  (#eq? @_cache "CACHE")
  (#any-of? @type "BOOL" "FILEPATH" "PATH" "STRING" "INTERNAL"))

(normal_command
  (identifier) @_function
  (argument_list
    .
    (argument)
    (argument) @keyword.modifier)
  (#match? @_function "^[uU][nN][sS][eE][tT]$")
  (#any-of? @keyword.modifier "CACHE" "PARENT_SCOPE"))

(normal_command
  (identifier) @_function
  (argument_list
    .
    (argument) @constant
    (argument) @variable)
  (#match? @_function "^[lL][iI][sS][tT]$")
  (#any-of? @constant "APPEND" "FILTER" "INSERT" "POP_BACK" "POP_FRONT" "PREPEND" "REMOVE_ITEM"
    "REMOVE_AT" "REMOVE_DUPLICATES" "REVERSE" "SORT" "LENGTH" "GET" "JOIN" "SUBLIST" "FIND"
    "TRANSFORM"))

(normal_command
  (identifier) @_function
  (argument_list
    (argument) @constant)
  (#match? @_function "^[lL][iI][sS][tT]$")
  (#any-of? @constant "APPEND" "PREPEND" "TOUPPER" "TOLOWER" "STRIP" "GENEX_STRIP" "REPLACE"
    "AT" "FOR" "REGEX" "OUTPUT_VARIABLE"))

[
  (function)
  (endfunction)
  (macro)
  (endmacro)
] @keyword.function

[
  (if)
  (elseif)
  (else)
  (endif)
] @keyword.conditional

[
  (foreach)
  (endforeach)
  (while)
  (endwhile)
] @keyword.repeat

(normal_command
  (identifier) @keyword.repeat
  (#match? @keyword.repeat "^([cC][oO][nN][tT][iI][nN][uU][eE]|[bB][rR][eE][aA][kK])$"))

(normal_command
  (identifier) @keyword.return
  (#match? @keyword.return "^[rR][eE][tT][uU][rR][nN]$"))

(function_command
  (function)
  (argument_list
    .
    (argument) @function
    (argument)* @variable.parameter))

(macro_command
  (macro)
  (argument_list
    .
    (argument) @function.macro
    (argument)* @variable.parameter))

(block_def
  (block_command
    (block) @function.builtin
    (argument_list
      (argument) @constant)
    (#any-of? @constant "SCOPE_FOR" "POLICIES" "VARIABLES" "PROPAGATE"))
  (endblock_command
    (endblock) @function.builtin))

[
  (if_command
    (argument_list
      (argument) @keyword.operator))
  (elseif_command
    (argument_list
      (argument) @keyword.operator))
] (#any-of? @keyword.operator "NOT" "AND" "OR" "COMMAND" "POLICY" "TARGET" "TEST" "DEFINED"
  "IN_LIST" "EXISTS" "IS_NEWER_THAN" "IS_DIRECTORY" "IS_SYMLINK" "IS_ABSOLUTE" "MATCHES" "LESS"
  "GREATER" "EQUAL" "LESS_EQUAL" "GREATER_EQUAL" "STRLESS" "STRGREATER" "STREQUAL"
  "STRLESS_EQUAL" "STRGREATER_EQUAL" "VERSION_LESS" "VERSION_GREATER" "VERSION_EQUAL"
  "VERSION_LESS_EQUAL" "VERSION_GREATER_EQUAL" "PATH_EQUAL")

(normal_command
  (argument_list
    (argument
      (unquoted_argument)) @constant)
  (#lua-match? @constant "^[%u@][%u%d_]+$"))

((argument) @boolean
  (#match? @boolean "^(1|[oO][nN]|[yY][eE][sS]|[tT][rR][uU][eE]|[yY]|0|[oO][fF][fF]|[nN][oO]|[fF][aA][lL][sS][eE]|[nN]|[iI][gG][nN][oO][rR][eE]|[nN][oO][tT][fF][oO][uU][nN][dD]|.*-[nN][oO][tT][fF][oO][uU][nN][dD])$"))

(normal_command
  (identifier) @function.builtin
  (#match? @function.builtin
    "^(?i)(cmake_host_system_information|cmake_language|cmake_minimum_required|cmake_parse_arguments|cmake_path|cmake_policy|configure_file|execute_process|file|find_file|find_library|find_package|find_path|find_program|foreach|get_cmake_property|get_directory_property|get_filename_component|get_property|include|include_guard|list|mark_as_advanced|math|message|option|separate_arguments|set_directory_properties|set_property|site_name|string|unset|variable_watch|add_compile_definitions|add_compile_options|add_custom_command|add_custom_target|add_definitions|add_dependencies|add_executable|add_library|add_link_options|add_subdirectory|add_test|aux_source_directory|build_command|create_test_sourcelist|define_property|enable_language|enable_testing|export|fltk_wrap_ui|get_source_file_property|get_target_property|get_test_property|include_directories|include_external_msproject|include_regular_expression|install|link_directories|link_libraries|load_cache|project|remove_definitions|set_source_files_properties|set_target_properties|set_tests_properties|source_group|target_compile_definitions|target_compile_features|target_compile_options|target_include_directories|target_link_directories|target_link_libraries|target_link_options|target_precompile_headers|target_sources|try_compile|try_run|ctest_build|ctest_configure|ctest_coverage|ctest_empty_binary_directory|ctest_memcheck|ctest_read_custom_files|ctest_run_script|ctest_sleep|ctest_start|ctest_submit|ctest_test|ctest_update|ctest_upload)$"))

(escape_sequence) @string.escape

[
  (env_var)
  (cache_var)
] @module

[
  "$"
  "{"
  "}"
] @punctuation.special

[
  "("
  ")"
] @punctuation.bracket

((source_file
  .
  (line_comment) @keyword.directive @nospell)
  (#lua-match? @keyword.directive "^#!/"))
)scm";

}  // namespace desktop::files::syntax
