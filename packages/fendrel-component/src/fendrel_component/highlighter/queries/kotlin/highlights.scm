; Kotlin, with the library's highlight names. Specific patterns come first:
; the first capture found for a range wins.

(line_comment) @comment
(block_comment) @comment
(shebang) @preproc

(string_literal) @string
(multiline_string_literal) @string
(character_literal) @string
(escape_sequence) @string.escape
(interpolation ["${" "}"] @punctuation.special)
(interpolation "$" @punctuation.special)
(number_literal) @number
(float_literal) @number



(annotation "@" @attribute (user_type) @attribute)
(annotation "@" @attribute (constructor_invocation (user_type) @attribute))
(file_annotation "@" @attribute)
(label) @label

(package_header (qualified_identifier) @type)
(import (qualified_identifier) @type)

(class_declaration name: (identifier) @type)
(object_declaration name: (identifier) @type)
(type_alias type: (identifier) @type)
(enum_entry (identifier) @variant)
(user_type (identifier) @type)
(type_parameter (identifier) @type)

(function_declaration name: (identifier) @function)
(call_expression (identifier) @function)
(call_expression (navigation_expression (identifier) @function .))
(callable_reference (identifier) @function)

(parameter (identifier) @variable)
(class_parameter (identifier) @property)
(property_declaration (variable_declaration (identifier) @property))
(navigation_expression (identifier) @property .)

(this_expression) @variable.special
(super_expression) @variable.special

[
  "abstract" "actual" "annotation" "as" "by" "catch" "class" "companion" "const"
  "constructor" "crossinline" "data" "delegate" "do" "dynamic" "else" "enum" "expect"
  "external" "final" "finally" "for" "fun" "get" "if" "import" "in" "infix" "init"
  "inline" "inner" "interface" "internal" "is" "lateinit" "noinline" "object" "open"
  "operator" "out" "override" "package" "private" "protected" "public" "return"
  "sealed" "set" "super" "suspend" "tailrec" "this" "throw" "try" "typealias" "val"
  "value" "var" "vararg" "when" "where" "while"
] @keyword


["(" ")" "[" "]" "{" "}"] @punctuation.bracket
["," "." ";" ":" "::"] @punctuation.delimiter
[
  "=" "+=" "-=" "*=" "/=" "%=" "==" "!=" "===" "!==" "<" ">" "<=" ">=" "&&" "||" "!"
  "+" "-" "*" "/" "%" "++" "--" ".." "..<" "?:" "?." "!!" "->" "as?"
] @operator

(identifier) @variable
