// The search door's shared state. (placeholder)
