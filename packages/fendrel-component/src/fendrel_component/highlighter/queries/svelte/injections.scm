; Script content and template expressions as TypeScript, style content as
; CSS, each combined into one document.
((script_element (raw_text) @injection.content)
 (#set! injection.language "typescript")
 (#set! injection.combined))

((raw_text_expr) @injection.content
 (#set! injection.language "typescript")
 (#set! injection.combined))

((style_element (raw_text) @injection.content)
 (#set! injection.language "css")
 (#set! injection.combined))
