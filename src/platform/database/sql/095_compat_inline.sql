-- The null-safe || must be inlined into the statements that use it: as IMMUTABLE around concat() (which is
-- only STABLE) the planner refused to, and every || became a function call.
alter function ora_compat.cat(text, text) stable;
alter function ora_compat.cat(text, anynonarray) stable;
alter function ora_compat.cat(anynonarray, text) stable;
