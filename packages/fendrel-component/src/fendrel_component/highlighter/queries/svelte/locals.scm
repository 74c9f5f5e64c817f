; Svelte's scopes are those of its injected script and style languages.
