-- EMAIL_USER follows EMAIL only while it was a copy of it: a separately kept address is not overwritten.
create or replace function users_email_user() returns trigger language plpgsql as $$
begin
  if new.email_user is null
     or (tg_op = 'UPDATE' and new.email is distinct from old.email and new.email_user is not distinct from old.email_user
         and old.email_user is not distinct from old.email) then
    new.email_user := new.email;
  end if;
  return new;
end $$;
