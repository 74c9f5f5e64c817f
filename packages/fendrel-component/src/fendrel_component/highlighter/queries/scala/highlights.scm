; CREDITS @stumash (stuart.mashaal@gmail.com)

(field_expression field: (identifier) @property)
(field_expression value: (identifier) @type
 (#match? @type "^[A-Z]"))

(type_identifier) @type

(class_definition
  name: (identifier) @type)

(enum_definition
  name: (identifier) @type)

(object_definition
  name: (identifier) @type)

(trait_definition
  name: (identifier) @type)

(full_enum_case
  name: (identifier) @type)

(simple_enum_case
  name: (identifier) @type)

;; variables

(class_parameter
  name: (identifier) @variable)

(self_type (identifier) @variable)

(interpolation (identifier) @_none)
(interpolation (block) @_none)

;; types

(type_definition
  name: (type_identifier) @type)

;; val/var definitions/declarations

(val_definition
  pattern: (identifier) @variable)

(var_definition
  pattern: (identifier) @variable)

(val_declaration
  name: (identifier) @variable)

(var_declaration
  name: (identifier) @variable)

; imports/exports

(import_declaration
  path: (identifier) @type)
((stable_identifier (identifier) @type))

((import_declaration
  path: (identifier) @type) (#match? @type "^[A-Z]"))
((stable_identifier (identifier) @type) (#match? @type "^[A-Z]"))

(export_declaration
  path: (identifier) @type)
((stable_identifier (identifier) @type))

((export_declaration
  path: (identifier) @type) (#match? @type "^[A-Z]"))
((stable_identifier (identifier) @type) (#match? @type "^[A-Z]"))

((namespace_selectors (identifier) @type) (#match? @type "^[A-Z]"))

; method invocation

(call_expression
  function: (identifier) @function)

(call_expression
  function: (operator_identifier) @function)

(call_expression
  function: (field_expression
    field: (identifier) @_method.call))

((call_expression
   function: (identifier) @constructor)
 (#match? @constructor "^[A-Z]"))

(generic_function
  function: (identifier) @function)

(interpolated_string_expression
  interpolator: (identifier) @function)

; function definitions

(function_definition
  name: (identifier) @function)

(parameter
  name: (identifier) @variable)

(binding
  name: (identifier) @variable)

; method definition

(function_declaration
      name: (identifier) @function)

(function_definition
      name: (identifier) @function)

; expressions

(infix_expression operator: (identifier) @operator)
(infix_expression operator: (operator_identifier) @operator)
(infix_type operator: (operator_identifier) @operator)
(infix_type operator: (operator_identifier) @operator)

; literals

(boolean_literal) @boolean
(integer_literal) @number
(floating_point_literal) @number

[
  (string)
  (character_literal)
  (interpolated_string_expression)
] @string

(interpolation "$" @punctuation.special)

;; keywords

(opaque_modifier) @type
(infix_modifier) @keyword
(transparent_modifier) @type
(open_modifier) @type

[
  "case"
  "class"
  "enum"
  "extends"
  "derives"
  "finally"
;; `forSome` existential types not implemented yet
;; `macro` not implemented yet
  "object"
  "override"
  "package"
  "trait"
  "type"
  "val"
  "var"
  "with"
  "given"
  "using"
  "end"
  "implicit"
  "extension"
  "with"
] @keyword

[
  "abstract"
  "final"
  "lazy"
  "sealed"
  "private"
  "protected"
] @type

(inline_modifier) @keyword

(null_literal) @constant

(wildcard) @variable

(annotation) @attribute

;; special keywords

"new" @keyword

[
  "else"
  "if"
  "match"
  "then"
] @keyword

[
 "("
 ")"
 "["
 "]"
 "{"
 "}"
]  @punctuation.bracket

[
 "."
 ","
] @punctuation.delimiter

[
  "do"
  "for"
  "while"
  "yield"
] @keyword

"def" @keyword

[
 "=>"
 "<-"
 "@"
] @operator

["import" "export"] @keyword

[
  "try"
  "catch"
  "throw"
] @keyword

"return" @keyword

(comment) @_spell @comment
(block_comment) @_spell @comment

;; `case` is a conditional keyword in case_block

(case_block
  (case_clause ("case") @keyword))
(indented_cases
  (case_clause ("case") @keyword))

(operator_identifier) @operator

((identifier) @type (#match? @type "^[A-Z]"))
((identifier) @variable.special
 (#match? @variable.special "^this$"))

(
  (identifier) @function
  (#match? @function "^super$")
)

;; Scala CLI using directives
(using_directive_key) @variable
(using_directive_value) @string
