-- Logins look the user up by name and verify one bcrypt hash, whatever the number of users. A name that
-- matches no enabled user with a password still costs one hash of the same work factor, so the answer
-- time does not tell known names from unknown ones.
create or replace function carrowen_auth.check_login(p_domain text, p_user text, p_password text) returns bigint
language plpgsql stable set search_path = pg_catalog, public as $$
declare
  -- Work factor 8, as every password written by set_password and the users triggers.
  v_dummy constant text := '$2a$08$Haulbook.login.dummy.eXoUyu0rfYOnotCgm42z5kNGNMJuTfUW';
  v_id bigint;
  v_hash text;
begin
  select u.id, c.password_hash into v_id, v_hash
    from carrowen.app_users u join carrowen_auth.credentials c on c.app_user_id = u.id
   where upper(u.logindomain) = upper(p_domain) and upper(u.username) = upper(p_user) and u.enabled = 1;
  if v_hash is null then
    perform crypt(coalesce(p_password, ''), v_dummy);
    return null;
  end if;
  if crypt(coalesce(p_password, ''), v_hash) = v_hash then
    return v_id;
  end if;
  return null;
end $$;

-- Web-site passwords get the work factor of application passwords (8); hashes written before keep
-- theirs until the password is next set.
create or replace function carrowen_auth.users_password() returns trigger
language plpgsql security definer set search_path = pg_catalog, public as $$
declare
  v_mask constant text := '********';
  v_text text := new.password;
  v_blocked boolean := false;
begin
  if v_text is null or (tg_op = 'UPDATE' and v_text is not distinct from old.password) then
    return new;
  end if;
  if left(v_text, 1) = '?' then
    v_blocked := true;
    v_text := substr(v_text, 2);
  end if;
  if v_text <> v_mask and v_text <> '' then
    insert into carrowen_auth.web_credentials (userid, password_hash, changed_at)
      values (new.userid, crypt(v_text, gen_salt('bf', 8)), localtimestamp(0))
      on conflict (userid) do update set password_hash = excluded.password_hash, changed_at = excluded.changed_at;
  end if;
  new.password := case when v_blocked then '?' else '' end || v_mask;
  return new;
end $$;
