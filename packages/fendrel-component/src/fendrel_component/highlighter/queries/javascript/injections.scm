; Documentation comments, those opening with a double asterisk, as JSDoc.
((comment) @injection.content
 (#match? @injection.content "^/[*][*][^*/]")
 (#set! injection.language "jsdoc"))

; Regular-expression literals.
((regex_pattern) @injection.content
 (#set! injection.language "regex"))

; Template strings tagged with, or passed to, a function named for a
; language: css`...`, html`...`, sql(`...`), gql`...`.
(call_expression
  function: [(identifier) @_tag (member_expression property: (property_identifier) @_tag)]
  arguments: (template_string) @injection.content
  (#eq? @_tag "css")
  (#set! injection.language "css"))

(call_expression
  function: [(identifier) @_tag (member_expression property: (property_identifier) @_tag)]
  arguments: (arguments . (template_string) @injection.content)
  (#eq? @_tag "css")
  (#set! injection.language "css"))

(call_expression
  function: [(identifier) @_tag (member_expression property: (property_identifier) @_tag)]
  arguments: (template_string) @injection.content
  (#eq? @_tag "html")
  (#set! injection.language "html"))

(call_expression
  function: [(identifier) @_tag (member_expression property: (property_identifier) @_tag)]
  arguments: (arguments . (template_string) @injection.content)
  (#eq? @_tag "html")
  (#set! injection.language "html"))

(call_expression
  function: [(identifier) @_tag (member_expression property: (property_identifier) @_tag)]
  arguments: (template_string) @injection.content
  (#eq? @_tag "js")
  (#set! injection.language "javascript"))

(call_expression
  function: [(identifier) @_tag (member_expression property: (property_identifier) @_tag)]
  arguments: (arguments . (template_string) @injection.content)
  (#eq? @_tag "js")
  (#set! injection.language "javascript"))

(call_expression
  function: [(identifier) @_tag (member_expression property: (property_identifier) @_tag)]
  arguments: (template_string) @injection.content
  (#eq? @_tag "json")
  (#set! injection.language "json"))

(call_expression
  function: [(identifier) @_tag (member_expression property: (property_identifier) @_tag)]
  arguments: (arguments . (template_string) @injection.content)
  (#eq? @_tag "json")
  (#set! injection.language "json"))

(call_expression
  function: [(identifier) @_tag (member_expression property: (property_identifier) @_tag)]
  arguments: (template_string) @injection.content
  (#eq? @_tag "sql")
  (#set! injection.language "sql"))

(call_expression
  function: [(identifier) @_tag (member_expression property: (property_identifier) @_tag)]
  arguments: (arguments . (template_string) @injection.content)
  (#eq? @_tag "sql")
  (#set! injection.language "sql"))

(call_expression
  function: [(identifier) @_tag (member_expression property: (property_identifier) @_tag)]
  arguments: (template_string) @injection.content
  (#eq? @_tag "ts")
  (#set! injection.language "typescript"))

(call_expression
  function: [(identifier) @_tag (member_expression property: (property_identifier) @_tag)]
  arguments: (arguments . (template_string) @injection.content)
  (#eq? @_tag "ts")
  (#set! injection.language "typescript"))

(call_expression
  function: [(identifier) @_tag (member_expression property: (property_identifier) @_tag)]
  arguments: (template_string) @injection.content
  (#any-of? @_tag "yaml" "yml")
  (#set! injection.language "yaml"))

(call_expression
  function: [(identifier) @_tag (member_expression property: (property_identifier) @_tag)]
  arguments: (arguments . (template_string) @injection.content)
  (#any-of? @_tag "yaml" "yml")
  (#set! injection.language "yaml"))

(call_expression
  function: [(identifier) @_tag (member_expression property: (property_identifier) @_tag)]
  arguments: (template_string) @injection.content
  (#any-of? @_tag "gql" "graphql")
  (#set! injection.language "graphql"))

(call_expression
  function: [(identifier) @_tag (member_expression property: (property_identifier) @_tag)]
  arguments: (arguments . (template_string) @injection.content)
  (#any-of? @_tag "gql" "graphql")
  (#set! injection.language "graphql"))
