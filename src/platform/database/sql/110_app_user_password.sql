-- The administration grid writes Password_HASH: a new text there sets that user's password (stored as a bcrypt
-- hash in carrowen_auth), and the column gets the marker back. Clearing it removes the password (no login).
create function carrowen_auth.app_users_password() returns trigger
language plpgsql security definer set search_path = pg_catalog, public as $$
begin
  if tg_op = 'UPDATE' and new.password_hash is not distinct from old.password_hash then
    return new;
  end if;
  if coalesce(new.password_hash, '') = '' then
    delete from carrowen_auth.credentials where app_user_id = new.id;
    new.password_hash := null;
  elsif new.password_hash not like 'bcrypt %' then
    insert into carrowen_auth.credentials (app_user_id, password_hash, changed_at)
      values (new.id, crypt(new.password_hash, gen_salt('bf', 8)), localtimestamp(0))
      on conflict (app_user_id) do update set password_hash = excluded.password_hash, changed_at = excluded.changed_at;
    new.password_hash := 'bcrypt ' || to_char(localtimestamp(0), 'YYYY-MM-DD');
  end if;
  return new;
end $$;
-- Fires after app_users_id (triggers run in name order), so a new row already has its ID.
create trigger app_users_password before insert or update of password_hash on app_users for each row
  execute function carrowen_auth.app_users_password();

-- set_password writes the marker itself; with the trigger above it must not be taken for a new password.
create or replace function carrowen_auth.set_password(p_user_id bigint, p_password text) returns void
language plpgsql set search_path = pg_catalog, public as $$
begin
  if p_password is null or length(p_password) = 0 then
    raise exception 'The password must not be empty';
  end if;
  insert into carrowen_auth.credentials (app_user_id, password_hash, changed_at)
    values (p_user_id, crypt(p_password, gen_salt('bf', 8)), localtimestamp(0))
    on conflict (app_user_id) do update set password_hash = excluded.password_hash, changed_at = excluded.changed_at;
  update carrowen.app_users set password_hash = 'bcrypt ' || to_char(localtimestamp(0), 'YYYY-MM-DD')
   where id = p_user_id and password_hash is distinct from 'bcrypt ' || to_char(localtimestamp(0), 'YYYY-MM-DD');
end $$;
