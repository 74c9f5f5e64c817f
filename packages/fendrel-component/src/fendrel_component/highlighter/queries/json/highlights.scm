(pair
  key: (_) @property)

(string) @string

(number) @number

[
  (null)
  (true)
  (false)
] @constant

(escape_sequence) @string.escape

(comment) @comment
