-- Compat layer for the client's Oracle-dialect SQL, private schemas for credentials, and the owner's schemas.

create schema if not exists carrowen;
create schema if not exists ora_compat;
create schema if not exists carrowen_auth;

-- date - date = days (numeric), as the client's arithmetic expects
create function ora_compat.ts_minus_ts(a timestamp, b timestamp) returns numeric language sql immutable strict
  as $$ select (pg_catalog.date_part('epoch', a operator(pg_catalog.-) b) / 86400.0)::numeric $$;
create operator ora_compat.- (leftarg = timestamp, rightarg = timestamp, function = ora_compat.ts_minus_ts);
-- date - text: the text is a number of days
create function ora_compat.ts_minus_txt(a timestamp, b text) returns timestamp language sql immutable strict
  as $$ select a operator(pg_catalog.-) make_interval(secs => b::numeric * 86400) $$;
create operator ora_compat.- (leftarg = timestamp, rightarg = text, function = ora_compat.ts_minus_txt);
-- || that treats NULL as an empty text (NULL only when both sides are NULL)
create function ora_compat.cat(a text, b text) returns text language sql immutable
  as $$ select case when a is null and b is null then null else pg_catalog.concat(a, b) end $$;
create function ora_compat.cat(a text, b anynonarray) returns text language sql immutable
  as $$ select case when a is null and b is null then null else pg_catalog.concat(a, b) end $$;
create function ora_compat.cat(a anynonarray, b text) returns text language sql immutable
  as $$ select case when a is null and b is null then null else pg_catalog.concat(a, b) end $$;
create operator ora_compat.|| (leftarg = text, rightarg = text, function = ora_compat.cat);
create operator ora_compat.|| (leftarg = text, rightarg = anynonarray, function = ora_compat.cat);
create operator ora_compat.|| (leftarg = anynonarray, rightarg = text, function = ora_compat.cat);
-- Upper(<number>) and <number> LIKE '...' (the filter dialog on numeric columns)
create function ora_compat.upper(numeric) returns text language sql immutable as $$ select $1::text $$;
create function ora_compat.like_num(numeric, text) returns boolean language sql immutable as $$ select $1::text like $2 $$;
create operator ora_compat.~~ (leftarg = numeric, rightarg = text, function = ora_compat.like_num);
-- target of the rewriter's nvl: any compatible types; an empty text counts as NULL
create function ora_compat.ora_nvl(a anycompatible, b anycompatible) returns anycompatible language sql immutable
  as $$ select coalesce(a, b) $$;
create function ora_compat.ora_nvl(a text, b text) returns text language sql immutable
  as $$ select coalesce(nullif(a, ''), b) $$;
